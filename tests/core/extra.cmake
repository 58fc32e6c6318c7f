# The folder's tests share the temporary-folder helpers of the storage tests.
foreach(p IN LISTS programs)
  target_sources(${p} PRIVATE ${ORVELLE_ROOT}/tests/core/storage/support/temp_folder.cpp)
endforeach()

# A stand-in program for the single-instance and restart tests: they start
# it (and copies of it) as real processes.
add_executable(core_instance_helper ${ORVELLE_ROOT}/tests/core/helpers/instance_helper.cpp)
target_link_libraries(core_instance_helper PRIVATE core)
target_compile_definitions(${exe} PRIVATE
  ORVELLE_INSTANCE_HELPER="$<TARGET_FILE:core_instance_helper>")
add_dependencies(${exe} core_instance_helper)
