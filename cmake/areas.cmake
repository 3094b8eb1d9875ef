# The area graph. One static library per area; an area links only the areas
# below it, never one above, so the graph has no cycles. src/CMakeLists.txt
# lists the areas bottom-up with what each may use; tests/layout checks every
# #include of src/ against that list, so the graph stays true as code lands.
#
# Most areas are one folder of src/. Where subsystems call each other through
# many operations, one area spans their folders instead of scattering single
# pieces into lower folders; a folder belongs to exactly one area. A small
# vocabulary type or pure function that a lower area calls lives in the lowest
# area that uses it, and the folder it would have had says where it went in
# its README.md.
#
# Bottom-up (the reasons are beside each area in src/CMakeLists.txt):
#
#   host       host/                  the operating system, the player's folders, log, settings
#   common     common/                the portable core library
#   graphics   graphics/              surfaces, palettes, fonts, blit and blend kernels
#   image      image/                 image decoders (BMP and its codecs)
#   input      input/                 the input contract every screen shares with the platform
#   platform   platform/              SDL window, frame loop, input mapping, audio device, X errors
#   game       data/ formats/ model/  installed data, original formats, party and world,
#              events/ rules/ view/   event scripts, combat/regional/town rules, first-person view
#   ui         ui/                    dialog screens and event presentation
#   audio      audio/                 the audio engine
#   flow       flow/ saves/           exploration, journey, actions, services, party flows, saves
#   framework  framework/             the framework services the program carries but never calls
#   app        app/ front/            entry, gameplay session, developer modes, title, cutscenes,
#                                     endings, launcher

set(KESTRIN_SRC ${CMAKE_SOURCE_DIR}/src)

# kestrin_area(<name> [DIRS <folders under src>...] [DEPS <areas or imported targets>...])
# Sources are every .cpp under the folders (nested folders included); an area
# without sources yet is a header-only INTERFACE library. DIRS defaults to the
# area's own name.
function(kestrin_area name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS ${name})
  endif()
  set(sources)
  foreach(dir ${A_DIRS})
    get_property(owner GLOBAL PROPERTY KESTRIN_FOLDER_AREA_${dir})
    if(owner)
      message(FATAL_ERROR "area ${name}: folder ${dir} already belongs to area ${owner}")
    endif()
    set_property(GLOBAL PROPERTY KESTRIN_FOLDER_AREA_${dir} ${name})
    set_property(GLOBAL APPEND PROPERTY KESTRIN_FOLDERS ${dir})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${KESTRIN_SRC}/${dir}/*.cpp ${KESTRIN_SRC}/${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/app/main\\.cpp$")
  set(deps)
  set(areas)
  foreach(d ${A_DEPS})
    if(TARGET kestrin_${d})
      list(APPEND deps kestrin_${d})
      list(APPEND areas ${d})
    elseif(TARGET ${d})
      list(APPEND deps ${d})
    else()
      message(FATAL_ERROR "area ${name}: unknown dependency ${d} (areas are declared bottom-up)")
    endif()
  endforeach()
  if(sources)
    add_library(kestrin_${name} STATIC ${sources})
    target_include_directories(kestrin_${name} PUBLIC ${KESTRIN_SRC})
    target_link_libraries(kestrin_${name} PUBLIC ${deps})
    # The sanitized Debug build is the test build: light optimisation makes
    # its instrumented code run the suite in about half the time, for a
    # little more compile time, and keeps reports naming file and line. At
    # -O1 the sanitizers still catch every fault a test can observe (a read
    # of freed or out-of-bounds memory whose value is used, undefined
    # behaviour in what a result depends on), but not an access whose value
    # the optimiser drops: a use after free, or a read past an array, whose
    # value nothing uses, or a stack use after scope that it sees through (a
    # local kept in a register past its scope). A test that wants such a
    # fault seen uses the value.
    if(KESTRIN_SANITIZE)
      target_compile_options(kestrin_${name} PRIVATE $<$<CONFIG:Debug>:-O1>)
    endif()
    # Batched (CMakeLists.txt says why): file-scope names are unique per area.
    if(KESTRIN_UNITY)
      set_target_properties(kestrin_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KESTRIN_UNITY_BATCH})
      # The vector kernels compile alone: one switches the instruction set for
      # the rest of its file, and each derives its class from file-local code.
      set(kernels ${sources})
      list(FILTER kernels INCLUDE REGEX "_(sse2|sse4|avx2|avx512)[^/]*\\.cpp$")
      if(kernels)
        set_source_files_properties(${kernels} TARGET_DIRECTORY kestrin_${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  else()
    add_library(kestrin_${name} INTERFACE)
    target_include_directories(kestrin_${name} INTERFACE ${KESTRIN_SRC})
    target_link_libraries(kestrin_${name} INTERFACE ${deps})
  endif()
  # remember the areas below this one for test-support linking
  set(below ${areas})
  foreach(a ${areas})
    get_property(sub GLOBAL PROPERTY KESTRIN_BELOW_${a})
    list(APPEND below ${sub})
  endforeach()
  list(REMOVE_DUPLICATES below)
  set_property(GLOBAL PROPERTY KESTRIN_BELOW_${name} ${below})
  set_property(GLOBAL PROPERTY KESTRIN_DIRS_${name} ${A_DIRS})
  set_property(GLOBAL APPEND PROPERTY KESTRIN_AREAS ${name})
endfunction()

# The area that builds a folder of src/ (empty when no area claims it).
function(kestrin_folder_area folder out)
  get_property(owner GLOBAL PROPERTY KESTRIN_FOLDER_AREA_${folder})
  set(${out} "${owner}" PARENT_SCOPE)
endfunction()
