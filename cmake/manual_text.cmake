# Renders a manual page as plain text for the Windows zip, 78 columns wide, with no
# overstriking for bold or underlining and CR LF line ends, and with the register
# "windows" set, so that the page leaves out what only Linux has (cron, systemd):
#   cmake -DGROFF=groff -DIN=man/qdx.1 -DOUT=QDX.TXT -P manual_text.cmake
execute_process(COMMAND "${GROFF}" -man -Tascii -rLL=78n -rwindows=1 -P-cbou "${IN}"
  OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE warnings)
if(failed)
  message(FATAL_ERROR "groff could not render ${IN}: ${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
