# Test builds of the executable for the update tests: the same program with the tests' own
# update key compiled in (release_identity.cpp is the only source compiled differently), and
# a later release of that build for the install test. Neither is staged or installed.
file(READ ${CMAKE_SOURCE_DIR}/tests/e2e/update_host/test-key.pub.b64 UPDATE_TEST_KEY)
string(STRIP "${UPDATE_TEST_KEY}" UPDATE_TEST_KEY)
set(UPDATE_TEST_DIR ${CMAKE_BINARY_DIR}/update-test)

function(add_update_test_build name version)
  add_executable(${name} src/app/main.cpp src/config/release_identity.cpp)
  target_link_libraries(${name} PRIVATE orlenta_platform)
  target_compile_definitions(${name} PRIVATE
    "ORLENTA_UPDATE_PUBLIC_KEY=\"${UPDATE_TEST_KEY}\"" "ORLENTA_RELEASE_VERSION=\"${version}\"")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${UPDATE_TEST_DIR})
  add_dependencies(${name} stage_resources)
endfunction()

add_update_test_build(orlenta-archive-testkey ${PROJECT_VERSION})
add_update_test_build(orlenta-archive-testkey-next 0.2.0)
