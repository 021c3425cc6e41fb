# Folder boundaries. A folder's headers at its top (<folder>/*.h) are its public face; everything
# in its subfolders (internal/ above all) is private to the folder's library and its tests in
# tests/<folder>/. Includes stay root-relative ("fx/rack.h", "fx/internal/echo.h"), but nothing
# sees the source root: each folder gets two generated roots of symbolic links,
#   include/<folder>/<folder>/<header>.h   its public headers, PUBLIC on the folder's library,
#                                          so a folder sees those of the libraries it links;
#   private/<folder>/<folder>/<subfolder>  its subfolders, PRIVATE to its own targets,
# so that including another folder's private header, or a header of a folder one does not link,
# fails to build. The links are made again at every configure; a new header or subfolder makes
# the build configure again.

set(ORVL_BOUNDARY_DIR ${CMAKE_BINARY_DIR}/boundaries)

# orvl_folder(folder): the folder's library, the target of the same name, gets both roots.
function(orvl_folder folder)
  set(src ${CMAKE_SOURCE_DIR}/${folder})
  set(pub ${ORVL_BOUNDARY_DIR}/include/${folder})
  set(priv ${ORVL_BOUNDARY_DIR}/private/${folder})
  file(REMOVE_RECURSE ${pub} ${priv})
  file(MAKE_DIRECTORY ${pub}/${folder} ${priv}/${folder})
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${src}/*)
  foreach(entry IN LISTS entries)
    get_filename_component(name ${entry} NAME)
    if(IS_DIRECTORY ${entry})
      file(CREATE_LINK ${entry} ${priv}/${folder}/${name} SYMBOLIC)
    elseif(name MATCHES "\\.h$")
      file(CREATE_LINK ${entry} ${pub}/${folder}/${name} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${folder} PUBLIC ${pub} PRIVATE ${priv})
endfunction()

# orvl_folder_private(target folder): another target of the folder (a tool, a test of it) sees
# the folder's private headers too.
function(orvl_folder_private target folder)
  target_include_directories(${target} PRIVATE ${ORVL_BOUNDARY_DIR}/include/${folder}
                                               ${ORVL_BOUNDARY_DIR}/private/${folder})
endfunction()

# The test and benchmark kits ("tests/gfx/surface.h", "bench/fx/rack_file_args.h") through a
# root of their own, which holds nothing else.
file(REMOVE_RECURSE ${ORVL_BOUNDARY_DIR}/kits)
file(MAKE_DIRECTORY ${ORVL_BOUNDARY_DIR}/kits)
foreach(kit tests bench)
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${kit} ${ORVL_BOUNDARY_DIR}/kits/${kit} SYMBOLIC)
endforeach()
set(ORVL_KITS_INCLUDE ${ORVL_BOUNDARY_DIR}/kits)
