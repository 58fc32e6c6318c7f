# The folder's tests share the temporary-folder helpers of the storage tests.
foreach(t IN LISTS tests)
  get_filename_component(stem ${t} NAME_WE)
  target_sources(core_${stem} PRIVATE ${ORVELLE_ROOT}/tests/core/storage/support/temp_folder.cpp)
endforeach()

# A stand-in program for the single-instance and restart tests: they start
# it (and copies of it) as real processes.
add_executable(core_instance_helper ${ORVELLE_ROOT}/tests/core/helpers/instance_helper.cpp)
target_link_libraries(core_instance_helper PRIVATE core)
foreach(t core_app_instance_test core_os_util_test)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE
      ORVELLE_INSTANCE_HELPER="$<TARGET_FILE:core_instance_helper>")
    add_dependencies(${t} core_instance_helper)
  endif()
endforeach()
