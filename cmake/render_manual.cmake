# cmake -DGROFF=... -DIN=cpstamp.1 -DOUT=cpstamp.txt -P render_manual.cmake
# Renders the Windows edition of the man page (register W) for Notepad: plain
# ASCII, no overstrikes, no words hyphenated across lines, CR LF line ends;
# the page itself leaves out the man page's title and footer.
execute_process(
  COMMAND "${GROFF}" -man -Tascii -rW=1 -P-c -P-b -P-u "${IN}"
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${IN}: ${status}")
endif()
# The blank lines that the man macros leave at the start and the end.
string(STRIP "${text}" text)
string(REPLACE "\n" "\r\n" text "${text}\n")
file(WRITE "${OUT}" "${text}")
