# cmake -DGROFF=... -DIN=cpstamp.1 -DOUT=cpstamp.txt -P render_manual.cmake
# Renders the Windows edition of the man page (register W) for Notepad: plain
# ASCII, no overstrikes, no words hyphenated across lines, CR LF line ends.
execute_process(
  COMMAND "${GROFF}" -man -Tascii -rW=1 -P-c -P-b -P-u "${IN}"
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${IN}: ${status}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
