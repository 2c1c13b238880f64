# cmake -P script: fails when a library's dynamic symbol table defines a symbol of a third-party
# namespace. Names are matched mangled, so that one of our functions taking a boost::intrusive_ptr
# is ours, while boost's own functions, type information, virtual tables, guard variables and
# function-local statics are not.

set( thirdParty "(5boost|3tbb|6oneapi|[0-9]+Imath_[0-9_]+|[0-9]+OpenImageIO_v[0-9_]+)" )
# Special-name prefixes (type information, virtual tables, VTT, construction tables, guard
# variables, thunks), then a local entity's enclosing function, then the nested name.
set( ownName "^_Z(T[CISVT]|GV|Th-?[0-9]+_|Tv-?[0-9]+_-?[0-9]+_)?Z?N?[rVKO]*${thirdParty}" )

string( REPLACE "|" ";" libraries "${LIBRARIES}" )
set( failures )
foreach( library ${libraries} )
	execute_process( COMMAND ${NM} -D --defined-only ${library} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error )
	if( NOT result EQUAL 0 )
		message( FATAL_ERROR "${NM} failed on ${library}: ${error}" )
	endif()
	string( REPLACE "\n" ";" lines "${output}" )
	set( ours 0 )
	foreach( line ${lines} )
		string( REGEX REPLACE "^.* " "" symbol "${line}" )
		if( symbol MATCHES "${ownName}" )
			list( APPEND failures "${library}: ${symbol}" )
		elseif( symbol MATCHES "^_Z(T[ISV])?N?K?[0-9]+Vorcel" )
			math( EXPR ours "${ours} + 1" )
		endif()
	endforeach()
	# A table that lost the API too would pass the check above.
	if( ours EQUAL 0 )
		list( APPEND failures "${library} exports none of our own symbols" )
	endif()
endforeach()

if( failures )
	string( JOIN "\n" text ${failures} )
	message( FATAL_ERROR "Exported third-party symbols:\n${text}" )
endif()
