# The "program" of the example: its template with the version filled in.
configure_file("${TEMPLATE}" "${PROGRAM}" @ONLY NEWLINE_STYLE CRLF)
