# Fails when the code block that README.md quotes from the editor demo
# differs from the demo's lines between its two marker comments.
#   cmake -DREADME=<README.md> -DSOURCE=<kb_edit_demo.cpp> -P check_readme_excerpt.cmake
if(NOT README OR NOT SOURCE)
  message(FATAL_ERROR "README and SOURCE must be set")
endif()

# The text of file between the line holding begin and the next end.
function(text_between file begin end out)
  file(READ ${file} text)
  string(FIND "${text}" "${begin}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file}: no line \"${begin}\"")
  endif()
  string(LENGTH "${begin}" skip)
  math(EXPR at "${at}+${skip}")
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "${end}" stop)
  if(stop EQUAL -1)
    message(FATAL_ERROR "${file}: no \"${end}\" after \"${begin}\"")
  endif()
  string(SUBSTRING "${text}" 0 ${stop} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

text_between(${SOURCE} "// [excerpt: copy, edit, save, reload]\n" "// [end of excerpt]\n" marked)
text_between(${README} "<!-- excerpt: examples/kb_edit_demo.cpp -->\n```cpp\n" "```\n" quoted)
if(NOT marked STREQUAL quoted)
  message(FATAL_ERROR "README.md's excerpt differs from the marked lines of ${SOURCE}:\n"
                      "--- README.md\n${quoted}--- ${SOURCE}\n${marked}")
endif()
string(REGEX MATCHALL "\n" breaks "${marked}")
list(LENGTH breaks lines)
message(STATUS "README.md quotes the ${lines} marked lines of ${SOURCE}")
