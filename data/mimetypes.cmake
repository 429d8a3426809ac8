# The file types each program opens. Its .desktop file offers the media types to the file
# manager; its media-control service names all it opens.
set(VELKIN_MEDIA_TYPES
  audio/midi audio/mpeg audio/x-wav audio/x-aiff audio/basic audio/x-ms-wma audio/x-ms-asx
  application/vnd.ms-asf video/mpeg video/x-msvideo)
# Text goes into velkin's notes box, which saves to temp.tmp and never back to the file: not
# an opener to be offered for text, and on most desktops a lower preference would still make
# it the default where no editor is installed. Drops, the browser and the command line take it.
set(VELKIN_TEXT_TYPES text/plain text/html text/csv)
set(VELKIN_MIME_TYPES ${VELKIN_MEDIA_TYPES} ${VELKIN_TEXT_TYPES})
set(VELKIN_DESKTOP_TYPES ${VELKIN_MEDIA_TYPES})
set(QUORVEL_MIME_TYPES x-content/audio-cdda application/x-cue)
set(QUORVEL_DESKTOP_TYPES ${QUORVEL_MIME_TYPES})
