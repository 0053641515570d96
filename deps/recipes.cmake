# The recipes behind the declarations in CMakeLists.txt. A step NAME is a target of that name that
# makes the directory ${DEPS}/NAME and logs to logs/NAME.log in the build tree.

set(DEPS ${CMAKE_CURRENT_BINARY_DIR})
set(RECIPES ${CMAKE_CURRENT_LIST_DIR})

if("${DEPS}${RECIPES}" MATCHES "[ :]")
  message(FATAL_ERROR "perl cannot be built under a path that holds a blank or a colon")
endif()

# Compiling sees nothing of the user's environment, the clock or chance, so that every build gives
# the same bytes.
set(HERMETIC
  env -i PATH=/usr/bin:/bin LC_ALL=C TMPDIR=${DEPS}/tmp PERL_HASH_SEED=0 SOURCE_DATE_EPOCH=0
  ${CMAKE_CROSSCOMPILING_EMULATOR})
file(MAKE_DIRECTORY ${DEPS}/tmp)

# step(NAME DESCRIPTION [LONG] COMMAND ... [AFTER step...] [DEPENDS file...] [MAKES file...])
function(step name description)
  cmake_parse_arguments(PARSE_ARGV 2 arg LONG "" "COMMAND;AFTER;DEPENDS;MAKES")
  list(TRANSFORM arg_AFTER REPLACE ".+" "${DEPS}/\\0/.done" OUTPUT_VARIABLE earlier_stamps)
  list(TRANSFORM arg_MAKES PREPEND ${DEPS}/${name}/)
  if(arg_LONG)
    set(live_output USES_TERMINAL)
  endif()
  add_custom_command(
    OUTPUT ${DEPS}/${name}/.done
    BYPRODUCTS ${arg_MAKES}
    COMMAND ${RECIPES}/step ${DEPS}/${name} ${PROJECT_BINARY_DIR}/logs/${name}.log ${description}
            ${arg_COMMAND}
    DEPENDS ${earlier_stamps} ${arg_DEPENDS}
    COMMENT ${description}
    VERBATIM ${live_output})
  add_custom_target(${name} DEPENDS ${DEPS}/${name}/.done)
  if(arg_AFTER)
    add_dependencies(${name} ${arg_AFTER})
  endif()
endfunction()

# debian_package(NAME source|upstream|i386 PACKAGE VERSION [MAKES file...]) unpacks to NAME/files.
function(debian_package name kind package version)
  step(${name} "Downloading ${package} ${version}"
    COMMAND ${RECIPES}/fetch ${DEPS}/apt ${kind} ${package} ${version} ${ARGN})
endfunction()

# Whatever links to the interface target searches this directory of the step's for libraries.
function(link_from target step directory)
  add_dependencies(${target} ${step})
  target_link_directories(${target} INTERFACE ${DEPS}/${step}/${directory})
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS ${DEPS}/${step}/.done)
endfunction()

# Stands for every Perl module. Its link directories are the library path, on which both the
# compiled parts and the files to embed are found.
add_library(modules INTERFACE)

# perl_distribution(NAME {PACKAGE package VERSION version | PART_OF distribution}
#                   [NEEDS distribution...] [ENV variable=value...] [MAKES file...])
function(perl_distribution name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE;VERSION;PART_OF" "NEEDS;ENV;MAKES")
  if(arg_PART_OF)
    set(source ${arg_PART_OF}-source)
  else()
    set(source ${name}-source)
    debian_package(${source} upstream ${arg_PACKAGE} ${arg_VERSION})
  endif()
  list(TRANSFORM arg_NEEDS REPLACE ".+" "${DEPS}/\\0/lib" OUTPUT_VARIABLE needed_libs)
  list(JOIN needed_libs ":" needed_libs)
  step(${name} "Building ${name}"
    COMMAND ${HERMETIC} ${RECIPES}/build-distribution ${DEPS}/perl ${DEPS}/${source}/files
            PERL5LIB=${needed_libs} ${arg_ENV}
    AFTER perl ${source} ${arg_NEEDS}
    DEPENDS ${RECIPES}/build-distribution
    MAKES ${arg_MAKES})
  link_from(modules ${name} lib)
endfunction()
