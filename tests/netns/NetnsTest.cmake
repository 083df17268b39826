# tarvic_add_netns_test(NAME <name> [XVFB [WM]] [SECOND_IFACE] [LABELLED_IFACE]
#                       [CAMERAS <n>] [TIMEOUT <sec>] COMMAND <cmd> [args...])
#
# Registers a CTest test that runs <cmd> through tests/netns/netns-run: in a
# private pair of network namespaces with the built camsim serving <n>
# generated cameras (default 0), with an Xvfb display when XVFB is given,
# and with a second interface and a second camsim when SECOND_IFACE is
# given; LABELLED_IFACE gives that layout with the first address labelled
# and the default route through the second interface. <cmd> may name an
# executable target. TIMEOUT (default 300) bounds the command; the harness
# stops it and cleans up before CTest's own limit.
# The test gets the label "netns", with XVFB also "gui" and with WM also "wm".
set(TARVIC_NETNS_RUN ${CMAKE_CURRENT_LIST_DIR}/netns-run)

function(tarvic_add_netns_test)
  cmake_parse_arguments(arg "XVFB;WM;SECOND_IFACE;LABELLED_IFACE" "NAME;CAMERAS;TIMEOUT" "COMMAND"
                        ${ARGN})
  if(NOT arg_NAME OR NOT arg_COMMAND)
    message(FATAL_ERROR "tarvic_add_netns_test needs NAME and COMMAND")
  endif()
  if(NOT DEFINED arg_CAMERAS)
    set(arg_CAMERAS 0)
  endif()
  if(NOT DEFINED arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set(harness_args --camsim $<TARGET_FILE:camsim> --cameras ${arg_CAMERAS}
                   --timeout ${arg_TIMEOUT})
  set(labels netns)
  if(arg_SECOND_IFACE)
    list(APPEND harness_args --second-iface)
  endif()
  if(arg_LABELLED_IFACE)
    list(APPEND harness_args --labelled-iface)
  endif()
  if(arg_XVFB)
    list(APPEND harness_args --xvfb)
    list(APPEND labels gui)
  endif()
  if(arg_WM)
    if(NOT arg_XVFB)
      message(FATAL_ERROR "tarvic_add_netns_test: WM needs XVFB")
    endif()
    list(APPEND harness_args --wm)
    list(APPEND labels wm)
  endif()
  list(GET arg_COMMAND 0 cmd)
  list(REMOVE_AT arg_COMMAND 0)
  if(TARGET ${cmd})
    set(cmd $<TARGET_FILE:${cmd}>)
  endif()
  add_test(NAME ${arg_NAME}
           COMMAND ${TARVIC_NETNS_RUN} ${harness_args} -- ${cmd} ${arg_COMMAND})
  math(EXPR ctest_timeout "${arg_TIMEOUT} + 60")
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${ctest_timeout} LABELS "${labels}")
endfunction()
