# The report tests check the XML output with expat, an independent parser.
foreach(t IN LISTS tests)
  get_filename_component(stem ${t} NAME_WE)
  target_link_libraries(${T_LABEL}_${stem} PRIVATE expat)
endforeach()
