# Every Windows binary carries the project version as a VERSIONINFO resource,
# which Explorer shows under Properties > Details and a host can read with
# GetFileVersionInfoW.
set(KQ_INDS_VERSION_RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version_resource.rc.in)

# Adds the resource to `target`, a DLL when `file_type` is VFT_DLL or a
# program when it is VFT_APP; `original_filename` is the name it ships under.
function(kq_inds_add_version_resource target file_type original_filename description)
  set(kq_inds_file_type ${file_type})
  set(kq_inds_original_filename ${original_filename})
  set(kq_inds_file_description ${description})
  get_filename_component(kq_inds_internal_name ${original_filename} NAME_WE)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/generated/${target}_version.rc)
  configure_file(${KQ_INDS_VERSION_RESOURCE_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
