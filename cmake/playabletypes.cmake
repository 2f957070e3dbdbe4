# Reads src/filetype/playabletypes.table, the one list of the file types the
# player plays, into variables the build makes its sources and data files from.
# A change of the table configures the build again.
#
#   OSTREL_PLAYABLE_TYPE_ROWS     C++ initialisers, one {mask, item, extensions, MIME, name} a row
#   OSTREL_PLAYABLE_KEYWORDS      the extensions as desktop-entry keywords: "mp3;wma;...;"
#   OSTREL_PLAYABLE_NAMES         the names joined by ", ": "mp3, ..., Opus, M4A"
#   OSTREL_PLAYABLE_NAMES_EN      the same, the last after " and "
#   OSTREL_PLAYABLE_NAMES_UK      the same, the last after " і "
set(OSTREL_PLAYABLE_TYPES_TABLE ${CMAKE_CURRENT_LIST_DIR}/../src/filetype/playabletypes.table)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OSTREL_PLAYABLE_TYPES_TABLE})

# `items` joined by ", ", the last one after `last` instead.
function(ostrel_join_names out last)
    set(items ${ARGN})
    list(POP_BACK items final)
    list(JOIN items ", " joined)
    if(joined STREQUAL "")
        set(${out} "${final}" PARENT_SCOPE)
    else()
        set(${out} "${joined}${last}${final}" PARENT_SCOPE)
    endif()
endfunction()

file(STRINGS ${OSTREL_PLAYABLE_TYPES_TABLE} lines ENCODING UTF-8)
set(OSTREL_PLAYABLE_TYPE_ROWS "")
set(OSTREL_PLAYABLE_KEYWORDS "")
set(names)
foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    string(REPLACE "|" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL 5)
        message(FATAL_ERROR "${OSTREL_PLAYABLE_TYPES_TABLE}: not five fields: ${line}")
    endif()
    set(stripped)
    foreach(field IN LISTS fields)
        string(STRIP "${field}" field)
        if(field STREQUAL "" OR field MATCHES "[\"\\\\]")
            message(FATAL_ERROR "${OSTREL_PLAYABLE_TYPES_TABLE}: an empty or quoted field: ${line}")
        endif()
        list(APPEND stripped "${field}")
    endforeach()
    list(GET stripped 0 mask)
    list(GET stripped 1 item)
    list(GET stripped 2 extensions)
    list(GET stripped 3 mime)
    list(GET stripped 4 name)
    string(APPEND OSTREL_PLAYABLE_TYPE_ROWS
           "    {\"${mask}\", \"${item}\", \"${extensions}\", \"${mime}\", \"${name}\"},\n")
    string(REPLACE "," ";" extension_list "${extensions}")
    foreach(extension IN LISTS extension_list)
        string(APPEND OSTREL_PLAYABLE_KEYWORDS "${extension};")
    endforeach()
    list(APPEND names "${name}")
endforeach()
if(NOT names)
    message(FATAL_ERROR "${OSTREL_PLAYABLE_TYPES_TABLE}: no type")
endif()
list(JOIN names ", " OSTREL_PLAYABLE_NAMES)
ostrel_join_names(OSTREL_PLAYABLE_NAMES_EN " and " ${names})
ostrel_join_names(OSTREL_PLAYABLE_NAMES_UK " і " ${names})
