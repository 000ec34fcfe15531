# Run by CPack before it packages (CPACK_PROJECT_CONFIG_FILE): the time that every file of the
# package carries. A SOURCE_DATE_EPOCH of the environment is kept; otherwise it is the time of
# the source tree's last commit, and without git the date of the release in docs/changelog,
# so that two packages of one tree are the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(kalvor_epoch 1798015452)  # Wed, 23 Dec 2026 08:44:12 +0000
  find_program(kalvor_git git)
  if(kalvor_git)
    execute_process(COMMAND "${kalvor_git}" -C "${CPACK_KALVOR_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE kalvor_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE kalvor_git_status ERROR_QUIET)
    if(kalvor_git_status EQUAL 0 AND kalvor_commit_time MATCHES "^[0-9]+$")
      set(kalvor_epoch ${kalvor_commit_time})
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${kalvor_epoch})
endif()
