#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Owners of GStreamer and GLib handles for the playback sources, declared
// without GStreamer's headers so that no header of the player includes them.
// Each deleter releases its handle the way GStreamer hands it out.

typedef struct _GError GError;
typedef struct _GList GList;
typedef struct _GstBuffer GstBuffer;
typedef struct _GstBus GstBus;
typedef struct _GstCaps GstCaps;
typedef struct _GstElement GstElement;
typedef struct _GstElementFactory GstElementFactory;
typedef struct _GstIterator GstIterator;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;
typedef struct _GstPlugin GstPlugin;
typedef struct _GstPluginFeature GstPluginFeature;
typedef struct _GstSample GstSample;
typedef struct _GstTagList GstTagList;

// Any GstObject: elements, buses, pads, factories, plugins.
struct GstObjectUnref {
    void operator()(void *object) const;
};
template <typename T> using GstObjectPtr = std::unique_ptr<T, GstObjectUnref>;

struct GstMessageUnref {
    void operator()(GstMessage *message) const;
};
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;

struct GstCapsUnref {
    void operator()(GstCaps *caps) const;
};
using GstCapsPtr = std::unique_ptr<GstCaps, GstCapsUnref>;

struct GstTagListUnref {
    void operator()(GstTagList *tags) const;
};
using GstTagListPtr = std::unique_ptr<GstTagList, GstTagListUnref>;

struct GstSampleUnref {
    void operator()(GstSample *sample) const;
};
using GstSamplePtr = std::unique_ptr<GstSample, GstSampleUnref>;

struct GstIteratorFree {
    void operator()(GstIterator *iterator) const;
};
using GstIteratorPtr = std::unique_ptr<GstIterator, GstIteratorFree>;

// A list of plugin features (element or typefind factories), with its references.
struct GstFeatureListFree {
    void operator()(GList *features) const;
};
using GstFeatureListPtr = std::unique_ptr<GList, GstFeatureListFree>;

struct GErrorFree {
    void operator()(GError *error) const;
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// A string GLib allocated.
struct GCharFree {
    void operator()(char *text) const;
};
using GCharPtr = std::unique_ptr<char, GCharFree>;

// Takes ownership of a newly made element, which GStreamer hands out
// floating; null stays null.
GstObjectPtr<GstElement> sunkElement(GstElement *element);

// A buffer's bytes, readable while this object lives.
class GstBufferReading {
public:
    explicit GstBufferReading(GstBuffer *buffer);
    ~GstBufferReading();
    GstBufferReading(const GstBufferReading &) = delete;
    GstBufferReading &operator=(const GstBufferReading &) = delete;

    // False when the buffer could not be mapped for reading; it is then empty.
    bool isMapped() const { return m_mapping != nullptr; }
    const uint8_t *data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    struct Mapping;
    std::unique_ptr<Mapping> m_mapping;
    const uint8_t *m_data = nullptr;
    size_t m_size = 0;
};
