# Sources of qc_wire, shared by the cross build and the native fuzz build.
set(QC_WIRE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/command_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/datagram_joiner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net_packet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/object_names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sender_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sender_table.cpp)
