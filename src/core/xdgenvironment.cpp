/*
 * Checks five variables and unsets those holding a relative path.
 */
#include "core/xdgenvironment.h"

#include <cstdlib>
#include <initializer_list>

void DropRelativeXdgFolders()
{
    for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const char *value = std::getenv(name);
        // An empty value may stay: the base-directory rules treat it as unset.
        if (value && value[0] != '\0' && value[0] != '/')
            ::unsetenv(name);
    }
}
