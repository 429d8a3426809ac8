# One Debian package of both programs: cpack -G DEB in the build directory.
set(CPACK_PACKAGE_NAME velkin-quorvel)
set(CPACK_PACKAGE_VENDOR TALVERON)
set(CPACK_PACKAGE_CONTACT "TALVERON <velkin@talveron.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "narrow media player and compact audio CD player")
# Lines under 80 columns, as Debian's policy asks of the extended description.
set(CPACK_PACKAGE_DESCRIPTION "velkin is a narrow, tall window with a file browser, a title label,
a text box and a media player pane for MIDI, MP3, WAV, WMA and video.
quorvel is a compact audio CD player for real drives and BIN/CUE disc
images. Both have a Japanese interface and read and write Shift-JIS text.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
if(PUBLISHED_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PUBLISHED_URL}")
endif()
# Libraries from what the binaries link; the rest from the run and recommends sections of the
# package list, which set-up installs too, so the two never drift apart.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/packages.txt package_lines)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/packages.txt)
set(run_packages "")
# What velkin's Explorer and Control Panel buttons start; tests need neither.
set(recommends_packages xdg-utils "pavucontrol | pavucontrol-qt")
set(section "")
foreach(line ${package_lines})
  if(line MATCHES "^# *([a-z]+)")
    set(section ${CMAKE_MATCH_1})
  elseif(section MATCHES "^(run|recommends)$" AND line MATCHES "^[a-z0-9][a-z0-9.+-]+$")
    # Any sound server that speaks PulseAudio's protocol serves, and either Japanese font.
    if(line STREQUAL "pulseaudio")
      set(line "pulseaudio | pipewire-pulse")
    elseif(line STREQUAL "fonts-ipafont-gothic")
      set(line "fonts-ipafont-gothic | fonts-noto-cjk")
    endif()
    list(APPEND ${section}_packages "${line}")
  endif()
endforeach()
list(JOIN run_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN recommends_packages ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
include(CPack)
