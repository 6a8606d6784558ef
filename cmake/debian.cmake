# The Debian package, made by `cpack -G DEB` in a build configured with
# -DBUNDOR_DEBIAN=ON (scripts/package.sh): the program, the manual pages
# compressed as Debian wants them, the examples, a default configuration in
# /etc/ftn kept as conffiles, and the systemd units, installed but not
# enabled. The install rules of such a build write /etc/ftn and
# /lib/systemd: they are for packaging only.

# The version the program prints ("Bundor v2.0rc1") in Debian's spelling
# (2.0~rc1, which sorts before 2.0).
file(STRINGS ${CMAKE_SOURCE_DIR}/src/driver/command_line.cc version_line
     REGEX "kVersionLine\\[\\] = \"Bundor v")
if(NOT version_line)
  # A package of no version would be built without a word otherwise.
  message(FATAL_ERROR "the version line of src/driver/command_line.cc "
                      "was not found")
endif()
string(REGEX REPLACE ".*Bundor v([0-9.]+)([a-z]*[0-9]*).*" "\\1~\\2"
       BUNDOR_DEB_VERSION "${version_line}")
string(REGEX REPLACE "~$" "" BUNDOR_DEB_VERSION "${BUNDOR_DEB_VERSION}")

set(debian_src ${CMAKE_SOURCE_DIR}/packaging/debian)
set(debian_out ${CMAKE_BINARY_DIR}/debian)
configure_file(${debian_src}/changelog.in ${debian_out}/changelog @ONLY)
set(debian_gzipped)
foreach(pair "man/bundor.1;bundor.1" "man/bundor.ctl.5;bundor.ctl.5"
             "man/compress.cfg.5;compress.cfg.5"
             "${debian_out}/changelog;changelog")
  list(GET pair 0 input)
  list(GET pair 1 name)
  get_filename_component(input ${input} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  add_custom_command(OUTPUT ${debian_out}/${name}.gz
                     COMMAND gzip -9n -c ${input} > ${debian_out}/${name}.gz
                     DEPENDS ${input} VERBATIM)
  list(APPEND debian_gzipped ${debian_out}/${name}.gz)
endforeach()
add_custom_target(debian_files ALL DEPENDS ${debian_gzipped})

install(FILES ${debian_out}/bundor.1.gz DESTINATION share/man/man1)
install(FILES ${debian_out}/bundor.ctl.5.gz ${debian_out}/compress.cfg.5.gz
        DESTINATION share/man/man5)
install(FILES ${debian_src}/copyright ${debian_out}/changelog.gz
        DESTINATION share/doc/bundor)
install(FILES etc/bundor.ctl etc/compress.cfg DESTINATION /etc/ftn)
file(GLOB units ${CMAKE_SOURCE_DIR}/packaging/systemd/*.service
     ${CMAKE_SOURCE_DIR}/packaging/systemd/*.timer
     ${CMAKE_SOURCE_DIR}/packaging/systemd/*.path)
install(FILES ${units} DESTINATION /lib/systemd/system)
install(DIRECTORY packaging/systemd/bundor-.service.d
        DESTINATION /lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bundor)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${BUNDOR_DEB_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "Bundor maintainers <maintainers@users.noreply.c-seed-ae14ca9f.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, unzip")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "arj, arc, p7zip-full, lhasa")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet mail bundle packer and unpacker")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Bundor works between an FTN tosser (crashmail, hpt) and a mailer (binkd,
ifcico): it packs the outgoing packets into mail bundles in the mailer's
outbound (BSO, LBSO, LBOX, TBOX or TLBOX) with flow files and busy flags,
and unpacks the bundles the mailer received for the tosser, with the
archivers of the system (zip, arj, arc, 7z, lha).

Its systemd units pack every five minutes and unpack each bundle as it
arrives, as the user ftn of binkd; they are not enabled on installation.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${debian_src}/conffiles ${debian_src}/postinst ${debian_src}/prerm
    ${debian_src}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
