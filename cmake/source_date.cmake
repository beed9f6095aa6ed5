# The time that the downloads carry: SOURCE_DATE_EPOCH when it is set, else
# the time of the last commit, so that two builds of one commit, in any folder
# and at any time, give the same bytes. The linker stamps the programs with it
# (it reads SOURCE_DATE_EPOCH), and the packages give it to every file they
# hold (cmake/package_prepare.cmake). A new commit configures the build again.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUILLMERE_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE QUILLMERE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_failed ERROR_QUIET)
  execute_process(COMMAND git rev-parse --absolute-git-dir
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_failed OR NOT QUILLMERE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(QUILLMERE_SOURCE_DATE_EPOCH 0)
  elseif(EXISTS ${git_dir}/logs/HEAD)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
  endif()
endif()
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
             "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUILLMERE_SOURCE_DATE_EPOCH}")
