# Runs moc on every header of a library that declares Q_OBJECT, one generated source per
# header. Unlike AUTOMOC's single bundle, this keeps each class's meta-object in its own
# object file, so a static library links even while another of its classes is unfinished.
function(velmora_moc_headers out_var)
  set(mocs)
  foreach(h ${ARGN})
    if(h MATCHES "\\.h$")
      file(STRINGS ${h} has_qobject REGEX "Q_OBJECT")
      if(has_qobject)
        qt6_wrap_cpp(mocs ${h})
      endif()
    endif()
  endforeach()
  set(${out_var} ${mocs} PARENT_SCOPE)
endfunction()
