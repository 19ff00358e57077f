# Installing the program, its man page and the protocol's schemas, and the
# Debian package CPack makes of them (`make install`, `make package`).

set(CMAKE_INSTALL_DOCDIR share/doc/quillorycapture CACHE PATH "Documentation folder")
include(GNUInstallDirs)
# Installing and packaging need only the program, not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# bin/ holds the launcher; the program it runs and the media and audio modules
# the program loads stay in their private folder, where the launcher looks for
# them.
install(TARGETS QuilloryCapture RUNTIME DESTINATION bin)
install(TARGETS quillorycapture_program RUNTIME DESTINATION ${QC_PRIVATE_DIR})
install(TARGETS quillorycapture-media quillorycapture-audio quillorycapture-codecs LIBRARY DESTINATION ${QC_PRIVATE_DIR})

# Debian ships man pages compressed; configure_file also reconfigures when the page changes.
configure_file(docs/QuilloryCapture.1 QuilloryCapture.1 @ONLY)
execute_process(COMMAND gzip -9 -n -c QuilloryCapture.1
                WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/QuilloryCapture.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuilloryCapture.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The README links its pages and schemas under docs/, so they keep that place.
file(GLOB QC_DOC_PAGES CONFIGURE_DEPENDS docs/*.md docs/*.schema.json)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${QC_DOC_PAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillorycapture)
set(CPACK_PACKAGE_CONTACT "QuilloryCapture developers <quillorycapture@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen-recording helper for X11 and Wayland desktop applications")
set(CPACK_PACKAGE_DESCRIPTION
    "QuilloryCapture records one display or one window of an X11 or Wayland desktop
into an MP4 file (HEVC video, AAC audio of the system's sound) while it writes the
pointer, key and window-bounds events it sees as JSON lines on standard
output. A desktop application starts it as a child process, pauses and
resumes it through standard input and stops it with SIGINT or SIGTERM.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The desktop libraries of the program and those of its modules (the encoders,
# PulseAudio), as dpkg-shlibdeps finds them linked (the launcher is static).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a sound server the audio track is silence.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
include(CPack)
