# Gives a Windows program the application icon, a version resource and,
# when MANIFEST is set, the window program's manifest.
#   vorn_windows_resources(TARGET NAME DESCRIPTION [MANIFEST])
set(VORN_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../ui/resources/windows)
cmake_path(NORMAL_PATH VORN_RESOURCE_DIR)

function(vorn_windows_resources target name description)
  set(VORN_RC_NAME ${name})
  set(VORN_RC_DESCRIPTION ${description})
  set(VORN_RC_MANIFEST "")
  if("MANIFEST" IN_LIST ARGN)
    configure_file(${VORN_RESOURCE_DIR}/VornWavConverter.manifest.in ${name}.manifest @ONLY)
    set(VORN_RC_MANIFEST "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest\"")
  endif()
  configure_file(${VORN_RESOURCE_DIR}/Program.rc.in ${name}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
endfunction()
