# Writes a file's bytes as a C++ array, so a page is edited as the file it is and still ships
# inside the program:
#   cmake -DINPUT=page.html -DOUTPUT=page_html.inc -DSYMBOL=kPageBytes -P embed_file.cmake
# Bytes, not a raw string literal: no delimiter in the file can end the literal early.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}.tmp "// Made from ${INPUT} at build time; edit that file.\n"
  "inline constexpr char ${SYMBOL}[] = {\n${bytes}\n};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
