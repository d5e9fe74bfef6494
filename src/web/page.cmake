# The game as a web page, built with Emscripten (emcmake cmake): the game's
# code as in the native build, the page's platform in src/web/, no network.
# The pictures and sounds come ready from a native run of the asset generator
# (VORTELING_PAGE_ASSETS, a folder with gfx/ and sfx/) and are packed into the
# page's data file.
set(VORTELING_PAGE_ASSETS "" CACHE PATH "Folder with the generated gfx/ and sfx/")
if(NOT VORTELING_PAGE_ASSETS)
  message(FATAL_ERROR "Set VORTELING_PAGE_ASSETS to the folder of the generated pictures and sounds (./web.sh does)")
endif()

file(GLOB_RECURSE PAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER PAGE_SOURCES EXCLUDE REGEX ".*/src/shell/main\\.cpp$")
# Network play is left out: every file that opens sockets (through ENet) goes,
# and src/net/offline.cpp stands in for what the menus and the loop call.
# Kept matches are left out too: the page has no zlib, and src/replay/offline.cpp
# stands in for the replay file's reader and writer.
foreach(source ${PAGE_SOURCES})
  file(STRINGS ${source} uses_enet REGEX "#include <(enet/enet|zlib)\\.h>")
  if(uses_enet)
    list(REMOVE_ITEM PAGE_SOURCES ${source})
  endif()
endforeach()
set(CMAKE_EXECUTABLE_SUFFIX .html)
add_executable(vorteling ${PAGE_SOURCES})
target_include_directories(vorteling PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(vorteling PRIVATE VORTELING_VERSION="${PROJECT_VERSION}")
target_compile_options(vorteling PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-delete-non-abstract-non-virtual-dtor
  -include ${CMAKE_SOURCE_DIR}/src/web/sdl_page.h)
set(PAGE_DIR ${CMAKE_SOURCE_DIR}/src/web)
target_link_options(vorteling PRIVATE
  "SHELL:--shell-file ${PAGE_DIR}/shell.html"
  "SHELL:--post-js ${PAGE_DIR}/page.js"
  "SHELL:--preload-file ${VORTELING_PAGE_ASSETS}/gfx@/gfx"
  "SHELL:--preload-file ${VORTELING_PAGE_ASSETS}/sfx@/sfx"
  -lidbfs.js
  -sMINIFY_HTML=0
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString)
set_target_properties(vorteling PROPERTIES LINK_DEPENDS
  "${PAGE_DIR}/shell.html;${PAGE_DIR}/page.js")
set(VORTELING_PAGE_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the page's files go")
set_target_properties(vorteling PROPERTIES OUTPUT_NAME index RUNTIME_OUTPUT_DIRECTORY ${VORTELING_PAGE_SITE})
