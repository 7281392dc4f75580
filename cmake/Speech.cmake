# qvapo_speech(<target>): has espeak-ng record the two voices of tests/Support/Speech.h for a target.
function(qvapo_speech target)
  find_program(ESPEAK espeak-ng REQUIRED)
  set(folder ${PROJECT_BINARY_DIR}/speech)
  file(MAKE_DIRECTORY ${folder})
  set(names male female)
  set(voices en-us en-us+f2)
  foreach(name voice IN ZIP_LISTS names voices)
    set(text ${PROJECT_SOURCE_DIR}/tests/Support/Speech/${name}.ssml)
    add_custom_command(OUTPUT ${folder}/${name}.wav DEPENDS ${text} VERBATIM
                       COMMAND ${ESPEAK} -v ${voice} -a 80 -m -f ${text} -w ${folder}/${name}.wav)
    target_sources(${target} PRIVATE ${folder}/${name}.wav)
  endforeach()
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/Support/Speech.cpp
                              PROPERTIES COMPILE_DEFINITIONS QVAPO_SPEECH_DIR="${folder}")
endfunction()
