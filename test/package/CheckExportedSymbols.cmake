# cmake -P script: fails when a library's dynamic symbol table defines a symbol of the namespaces
# that FORBIDDEN names: `thirdParty` (Boost, TBB, Imath, OpenImageIO) or `detail` (VorcelGL::Detail,
# the library's internals and the tests' seams). Names are matched mangled, so that one of our
# functions taking a boost::intrusive_ptr is ours, while boost's own functions, type information,
# virtual tables, guard variables and function-local statics are not. WITNESS, when given, is a
# library that must export such a symbol, so that a pattern which matched nothing cannot pass.

set( namespaces_thirdParty "(5boost|3tbb|6oneapi|[0-9]+Imath_[0-9_]+|[0-9]+OpenImageIO_v[0-9_]+)" )
set( namespaces_detail "8VorcelGL6Detail" )
if( NOT DEFINED namespaces_${FORBIDDEN} )
	message( FATAL_ERROR "FORBIDDEN must be thirdParty or detail, not \"${FORBIDDEN}\"" )
endif()
# Special-name prefixes (type information, virtual tables, VTT, construction tables, guard
# variables, thunks), then a local entity's enclosing function, then the nested name.
set( forbiddenName "^_Z(T[CISVT]|GV|Th-?[0-9]+_|Tv-?[0-9]+_-?[0-9]+_)?Z?N?[rVKO]*${namespaces_${FORBIDDEN}}" )

function( exported_symbols library result )
	execute_process( COMMAND ${NM} -D --defined-only ${library} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error )
	if( NOT status EQUAL 0 )
		message( FATAL_ERROR "${NM} failed on ${library}: ${error}" )
	endif()
	string( REGEX REPLACE "[^\n]* ([^ \n]+)(\n|$)" "\\1;" symbols "${output}" )
	set( ${result} ${symbols} PARENT_SCOPE )
endfunction()

string( REPLACE "|" ";" libraries "${LIBRARIES}" )
set( failures )
foreach( library ${libraries} )
	exported_symbols( ${library} symbols )
	set( ours 0 )
	foreach( symbol ${symbols} )
		if( symbol MATCHES "${forbiddenName}" )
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

if( WITNESS )
	exported_symbols( ${WITNESS} symbols )
	list( FILTER symbols INCLUDE REGEX "${forbiddenName}" )
	if( NOT symbols )
		list( APPEND failures "${WITNESS} exports no symbol of the pattern either: it matches nothing" )
	endif()
endif()

if( failures )
	string( JOIN "\n" text ${failures} )
	message( FATAL_ERROR "Exported symbols of the ${FORBIDDEN} namespaces:\n${text}" )
endif()
