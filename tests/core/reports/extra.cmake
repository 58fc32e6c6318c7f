# The report tests check the XML output with expat, an independent parser.
foreach(p IN LISTS programs)
  target_link_libraries(${p} PRIVATE expat)
endforeach()
