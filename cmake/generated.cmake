# Sources generated at build time: the embedded page table and the injected page scripts.
# Each generator lives in cmake/ and appends to GENERATED_SOURCES.
set(GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${GENERATED_DIR})
set(GENERATED_SOURCES "")
file(GLOB GENERATOR_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/gen_*.cmake)
foreach(gen ${GENERATOR_SCRIPTS})
  include(${gen})
endforeach()
