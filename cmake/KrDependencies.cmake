# Outside libraries, all from Debian packages (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(GTest REQUIRED)
find_package(Boost REQUIRED)
find_package(Armadillo REQUIRED)

# SuiteSparse 5 ships no CMake package.
find_path(SUITESPARSE_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse REQUIRED)
find_library(CHOLMOD_LIBRARY cholmod REQUIRED)
find_library(UMFPACK_LIBRARY umfpack REQUIRED)
find_library(SUITESPARSECONFIG_LIBRARY suitesparseconfig REQUIRED)
find_library(OPENBLAS_LIBRARY openblas REQUIRED)
add_library(kr::suitesparse INTERFACE IMPORTED)
target_include_directories(kr::suitesparse SYSTEM INTERFACE ${SUITESPARSE_INCLUDE_DIR})
target_link_libraries(kr::suitesparse INTERFACE ${CHOLMOD_LIBRARY} ${UMFPACK_LIBRARY}
                      ${SUITESPARSECONFIG_LIBRARY})

add_library(kr::armadillo INTERFACE IMPORTED)
target_include_directories(kr::armadillo SYSTEM INTERFACE ${ARMADILLO_INCLUDE_DIRS})
target_link_libraries(kr::armadillo INTERFACE ${ARMADILLO_LIBRARIES} ${OPENBLAS_LIBRARY})
# Armadillo calls LAPACK through OpenBLAS directly, without its runtime wrapper.
target_compile_definitions(kr::armadillo INTERFACE ARMA_DONT_USE_WRAPPER ARMA_USE_LAPACK ARMA_USE_BLAS)
