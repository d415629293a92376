# cmake -DGROFF=... -DIN=cpstamp.1 -DOUT=cpstamp.txt -P render_manual.cmake
# Renders the man page as plain ASCII with CR LF line ends, for Notepad.
execute_process(
  COMMAND "${GROFF}" -man -Tascii -P-c -P-b -P-u "${IN}"
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${IN}: ${status}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
