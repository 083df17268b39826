# Imported targets for Debian's wxWidgets, taken from wx-config.
#   wx::base  - wxBase and wxNet only (no GUI), for the network engine
#   wx::gui   - core, base and net, for the windows
find_program(WX_CONFIG wx-config REQUIRED)

function(tarvic_wx_target name libs)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs}
                  OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WX_CONFIG} --libs ${libs}
                  OUTPUT_VARIABLE ldflags OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
  set(incs)
  set(defs)
  set(opts)
  foreach(f IN LISTS cflags)
    if(f MATCHES "^-I(.*)")
      list(APPEND incs "${CMAKE_MATCH_1}")
    elseif(f MATCHES "^-D(.*)")
      list(APPEND defs "${CMAKE_MATCH_1}")
    else()
      list(APPEND opts "${f}")
    endif()
  endforeach()
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  # SYSTEM so that the toolkit's own headers do not trip our warning flags.
  set_target_properties(${name} PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${incs}"
    INTERFACE_INCLUDE_DIRECTORIES "${incs}"
    INTERFACE_COMPILE_DEFINITIONS "${defs}"
    INTERFACE_COMPILE_OPTIONS "${opts}"
    INTERFACE_LINK_LIBRARIES "${ldflags}")
endfunction()

tarvic_wx_target(wx::base "base,net")
tarvic_wx_target(wx::gui "core,base,net")
