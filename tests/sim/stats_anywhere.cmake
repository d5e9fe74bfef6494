# Runs cpu_stats in the game folder and in an empty one, with no display
# named, and compares what they print.
foreach(where GAME_DIR EMPTY_DIR)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY ${STATS} 30 1 ccss
    WORKING_DIRECTORY ${${where}} OUTPUT_VARIABLE out_${where} RESULT_VARIABLE rc_${where})
  if(NOT rc_${where} EQUAL 0)
    message(FATAL_ERROR "cpu_stats failed in ${${where}}: ${rc_${where}}\n${out_${where}}")
  endif()
endforeach()
if(NOT out_GAME_DIR STREQUAL out_EMPTY_DIR)
  message(FATAL_ERROR "cpu_stats prints other figures in an empty folder:\n${out_GAME_DIR}\n---\n${out_EMPTY_DIR}")
endif()
message(STATUS "${out_EMPTY_DIR}")
