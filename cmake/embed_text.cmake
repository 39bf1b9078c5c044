# Turns a text file into a C array, so that a binary carries its data
# and needs no path to it at run time (also under an emulator).
#   cmake -DINPUT=file -DOUTPUT=file.c -DSYMBOL=NAME -P embed_text.cmake
file(READ "${INPUT}" content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
file(WRITE "${OUTPUT}" "/* generated from ${INPUT} */\nconst char ${SYMBOL}[] = {${bytes}0x00};\n")
