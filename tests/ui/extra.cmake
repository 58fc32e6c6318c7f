# The window tests drive real widgets offscreen with the QTest helpers.
foreach(t IN LISTS tests)
  get_filename_component(stem ${t} NAME_WE)
  target_link_libraries(${T_LABEL}_${stem} PRIVATE Qt6::Test)
endforeach()
