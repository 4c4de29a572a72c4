# kovra_rtf: KovraEdit's RTF reader and writer, on Qt's text documents only.
# Included by the editor and by the fuzz targets (which build without the
# editor).
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_library(kovra_rtf STATIC ${CMAKE_CURRENT_LIST_DIR}/RtfReader.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/RtfWriter.cpp)
target_link_libraries(kovra_rtf PUBLIC Qt6::Gui kovra_platform)
target_include_directories(kovra_rtf PUBLIC ${CMAKE_CURRENT_LIST_DIR})
