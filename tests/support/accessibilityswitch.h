#pragma once

// Turns the platform's accessibility on or off, as a screen reader connecting
// would: only while it is on does Qt send accessibility events at all.
void setAccessibilityActive(bool active);
