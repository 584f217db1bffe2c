# Runs transit-validate on one library (under the cross build's emulator when there is one) and
# passes when its output, its exit code and its JSON report match EXPECT.
string(REPLACE "|" ";" args "${ARGS}")
set(library ${LIBRARY})
set(json ${JSON})
if(EMULATOR)
  # Wine sees the build folder through drive Z:.
  string(REPLACE "/" "\\" library "Z:${LIBRARY}")
  string(REPLACE "/" "\\" json "Z:${JSON}")
endif()
file(REMOVE ${JSON})
execute_process(COMMAND ${EMULATOR} ${VALIDATOR} ${library} ${args} --json ${json}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
set(report "")
if(EXISTS ${JSON})
  file(READ ${JSON} report)
endif()
set(all "${out}${err}exit ${code}\n${report}")
message("${out}${err}exit ${code}")
# The regex spans lines: match it against the text with the line ends made blanks.
string(REPLACE "\n" " " flat "${all}")
if(NOT flat MATCHES "${EXPECT}")
  message(FATAL_ERROR "the validator's output does not match: ${EXPECT}")
endif()
