#include "app/fontconfigwarmup.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

namespace {

OwnedThread startLoad()
{
    try {
        return OwnedThread([] { FcInit(); }, "font config");
    } catch (const std::system_error &) {
        // Without a thread Qt loads it itself, as it would without this.
        return {};
    }
}

} // namespace

FontConfigWarmUp::FontConfigWarmUp() : m_thread(startLoad()) {}
