# The web page (emscripten): the program and the emulated PC unchanged, the web front-end,
# and the shared picture code, into KAVRA_WEB_OUTPUT (script/web: build/web): index.html and
# the page's ES modules (page.js, its entry point, and the modules it imports), worklet.js,
# kavra.js (an ES module) and kavra.wasm (the organ, asyncified) and voice.wasm (the audio
# worklet's square voice), the app's icons and manifest.webmanifest, and service-worker.js,
# which keeps them all for playing offline. None of the sound, MIDI, window or take
# libraries of the Linux build.

set(CMAKE_EXECUTABLE_SUFFIX ".js")
add_compile_options(-fexceptions)

kavra_library(kavra_platform src/platform/*.cpp)
kavra_library(kavra_program src/program/*.cpp)
target_link_libraries(kavra_program PUBLIC kavra_platform)

# The screen's picture, the window's and the page's (src/frontend/picture), whole.
kavra_library(kavra_picture src/frontend/picture/*.cpp)
target_link_libraries(kavra_picture PUBLIC kavra_platform)

# The fonts the window reads from the console font packages, taken from the build machine
# in the window's order (its list in console_fonts.cpp) and built into the page.
file(STRINGS src/frontend/window/console_fonts.cpp font_lines REGEX "\"[A-Za-z0-9-]+\\.psf\\.gz\"")
set(font_files)
foreach(line IN LISTS font_lines)
  string(REGEX MATCHALL "\"[A-Za-z0-9-]+\\.psf\\.gz\"" names "${line}")
  foreach(name IN LISTS names)
    string(REPLACE "\"" "" name "${name}")
    unset(font_path CACHE)
    find_file(font_path ${name} PATHS /usr/share/consolefonts /usr/share/kbd/consolefonts
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(font_path)
      list(APPEND font_files ${font_path})
    endif()
    unset(font_path CACHE)
  endforeach()
endforeach()
if(NOT font_files)
  message(FATAL_ERROR "no console font found for the web page; install console-setup-linux")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(embedded_fonts ${CMAKE_CURRENT_BINARY_DIR}/embedded_fonts.cpp)
add_custom_command(OUTPUT ${embedded_fonts}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/embed_fonts.py ${embedded_fonts}
    ${font_files}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/embed_fonts.py ${font_files}
  COMMENT "Building the console fonts into the page")

# Where the page goes: a folder holding only the page, ready for any static web host.
set(KAVRA_WEB_OUTPUT ${PROJECT_BINARY_DIR}/page CACHE PATH "Folder the web page is built into")
set(web_dir ${KAVRA_WEB_OUTPUT})
# A take's files (the page's test records its input with it) and the live run's sequence.
kavra_library(kavra_take src/take/*.cpp)
target_link_libraries(kavra_take PUBLIC kavra_platform)
kavra_library(kavra_live_run src/frontend/live_run.cpp src/frontend/play_ending.cpp
  src/frontend/ending_signals.cpp)
target_link_libraries(kavra_live_run PUBLIC kavra_platform kavra_take)

kavra_library(kavra_web_logic src/frontend/web/key_codes.cpp src/frontend/web/sound_clock.cpp
  src/frontend/web/page_pointers.cpp)
target_link_libraries(kavra_web_logic PUBLIC kavra_platform kavra_picture)
set(web_sources src/frontend/web/web_host.cpp src/frontend/web/worklet_sound.cpp src/frontend/web/run_web.cpp src/frontend/transcript.cpp
  src/take/take_recorder.cpp src/take/output_file.cpp ${embedded_fonts})
# The Record control's sound, rendered from the take's script by the scripted replay
# (src/frontend/replay, whole); Web MIDI through src/midi's speaker-to-MIDI and MIDI keyboard.
file(GLOB replay_sources CONFIGURE_DEPENDS src/frontend/replay/*.cpp)
list(APPEND web_sources src/frontend/web/take_sound.cpp src/frontend/web/web_midi.cpp
  ${replay_sources} src/midi/midi_keyboard.cpp src/midi/speaker_to_midi.cpp)
# MIDI's and the drawn keyboard's key changes fed to the machine as on every live front-end.
file(GLOB pointer_sources CONFIGURE_DEPENDS src/frontend/pointer/*.cpp)
list(APPEND web_sources src/frontend/midi_key_feed.cpp ${pointer_sources})
add_executable(kavra_web ${web_sources})
target_link_libraries(kavra_web PRIVATE kavra_program kavra_picture kavra_web_logic kavra_live_run)
set_target_properties(kavra_web PROPERTIES OUTPUT_NAME kavra RUNTIME_OUTPUT_DIRECTORY ${web_dir})
target_link_options(kavra_web PRIVATE -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=KavraModule -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  "-sEXPORTED_FUNCTIONS=['_kavra_play']" "-sEXPORTED_RUNTIME_METHODS=['ccall','FS']")

# The audio worklet's voice: a bare module with no runtime, instantiated in the worklet.
add_executable(kavra_voice src/frontend/web/voice_module.cpp src/platform/square_voice.cpp
  src/platform/band_limited_step.cpp)
target_include_directories(kavra_voice PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(kavra_voice PRIVATE -fno-exceptions)
set_target_properties(kavra_voice PROPERTIES OUTPUT_NAME voice SUFFIX ".wasm"
  RUNTIME_OUTPUT_DIRECTORY ${web_dir})
target_link_options(kavra_voice PRIVATE -fno-exceptions -sSTANDALONE_WASM --no-entry
  "-sEXPORTED_FUNCTIONS=['_voice_create','_voice_change','_voice_render','_voice_silent']")

# The page itself, copied as it is: every file of page/ (a new module is copied, and so
# listed by the service worker, without a line here), but for the service worker's
# template, which is written below.
file(GLOB page_files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src/frontend/web/page
     ${PROJECT_SOURCE_DIR}/src/frontend/web/page/*.js
     ${PROJECT_SOURCE_DIR}/src/frontend/web/page/*.html)
list(REMOVE_ITEM page_files service-worker.js)
set(page_outputs)
foreach(file IN LISTS page_files)
  add_custom_command(OUTPUT ${web_dir}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
      ${PROJECT_SOURCE_DIR}/src/frontend/web/page/${file} ${web_dir}/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/src/frontend/web/page/${file})
  list(APPEND page_outputs ${web_dir}/${file})
endforeach()

# Installing and offline: the app's icons and manifest, drawn from the play screen's
# keyboard and palette in the page's first console font, and the service worker, which
# keeps every file built here under a version hashed from them all.
set(icon_outputs ${web_dir}/icon-192.png ${web_dir}/icon-512.png ${web_dir}/icon-maskable-512.png
  ${web_dir}/manifest.webmanifest)
list(GET font_files 0 icon_font)
set(look_sources ${PROJECT_SOURCE_DIR}/src/program/kavra/play_screen.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/text_screen.h)
add_custom_command(OUTPUT ${icon_outputs}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/page_icons.py ${look_sources}
    ${icon_font} ${web_dir}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/page_icons.py ${look_sources} ${icon_font}
  COMMENT "Drawing the page's app icons")
list(APPEND page_outputs ${icon_outputs})
add_custom_target(kavra_page ALL DEPENDS ${page_outputs})
add_dependencies(kavra_web kavra_page kavra_voice)

set(service_worker_template ${PROJECT_SOURCE_DIR}/src/frontend/web/page/service-worker.js)
# kavra.wasm comes from the same link as kavra.js.
set(built_files ${page_outputs} $<TARGET_FILE:kavra_web> $<TARGET_FILE:kavra_voice>)
add_custom_command(OUTPUT ${web_dir}/service-worker.js
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/page_offline.py
    ${service_worker_template} ${web_dir}/service-worker.js ${built_files}
    $<TARGET_FILE_DIR:kavra_web>/$<TARGET_FILE_BASE_NAME:kavra_web>.wasm
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/page_offline.py ${service_worker_template} ${built_files}
  COMMENT "Writing the page's service worker for this build")
add_custom_target(kavra_offline ALL DEPENDS ${web_dir}/service-worker.js)
