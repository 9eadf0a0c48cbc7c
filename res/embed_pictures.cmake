# Writes a C++ file that holds the bytes of one picture file as an array, under
# the name that res/picture_bytes.h declares. Run with cmake -P and:
#   NAME    the span's name in res/picture_bytes.h
#   INPUT   the picture file
#   OUTPUT  the .cpp to write
cmake_minimum_required(VERSION 3.25)

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
if(length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()

# Two hex digits a byte, sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line_of_bytes)
string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")
string(STRIP "${bytes}" bytes)

get_filename_component(file_name "${INPUT}" NAME)
set(text "// Written by res/embed_pictures.cmake from res/pictures/${file_name}.\n")
string(APPEND text "#include \"res/picture_bytes.h\"\n\n")
string(APPEND text "namespace {\n\nconst unsigned char bytes[] = {\n    ${bytes}\n};\n\n")
string(APPEND text "} // namespace\n\n")
string(APPEND text "const std::span<const unsigned char> ${NAME}{bytes};\n")

file(WRITE "${OUTPUT}" "${text}")
