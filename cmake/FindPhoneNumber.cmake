# Finds Google's libphonenumber (C++). Debian's libphonenumber-dev ships neither
# a CMake package nor a pkg-config file, so the header and the library are
# looked up by name. Defines PhoneNumber::PhoneNumber.
#
# Its headers include Protocol Buffers' and Abseil's headers (libprotobuf-dev,
# libabsl-dev), which sit in the system include folder. Nothing of theirs is
# linked here: the code that calls them is in the shared library, which brings
# libprotobuf, ICU and Abseil along at run time.

find_path(PhoneNumber_INCLUDE_DIR phonenumbers/phonenumberutil.h)
find_library(PhoneNumber_LIBRARY phonenumber)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(PhoneNumber
    REQUIRED_VARS PhoneNumber_LIBRARY PhoneNumber_INCLUDE_DIR
    REASON_FAILURE_MESSAGE "install libphonenumber-dev (scripts/install-deps does)")
mark_as_advanced(PhoneNumber_INCLUDE_DIR PhoneNumber_LIBRARY)

if(PhoneNumber_FOUND AND NOT TARGET PhoneNumber::PhoneNumber)
    add_library(PhoneNumber::PhoneNumber UNKNOWN IMPORTED)
    set_target_properties(PhoneNumber::PhoneNumber PROPERTIES
        IMPORTED_LOCATION "${PhoneNumber_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${PhoneNumber_INCLUDE_DIR}")
endif()
