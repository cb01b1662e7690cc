# Fails unless the conformance host's report (REPORT) is complete and every page it
# saved again loaded back with the same rows.
file(STRINGS ${REPORT} ends REGEX "^file missing\\.iff$")
file(STRINGS ${REPORT} resaved REGEX "^  loaded back: ")
file(STRINGS ${REPORT} different REGEX "^  loaded back: different rows$")
list(LENGTH resaved resavedCount)
if(NOT ends OR resavedCount EQUAL 0)
  message(FATAL_ERROR "${REPORT} is incomplete")
endif()
if(different)
  message(FATAL_ERROR "${REPORT}: a saved sample page loads back with other rows")
endif()
message(STATUS "${resavedCount} sample pages saved again and loaded back with the same rows")
