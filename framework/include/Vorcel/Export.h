#ifndef VORCEL_EXPORT_H
#define VORCEL_EXPORT_H

// Marks the classes and functions that libVorcel exports. The library builds with hidden
// visibility, so anything its users call needs this mark and nothing else leaves the library.
#define VORCEL_API __attribute__( ( visibility( "default" ) ) )

#endif // VORCEL_EXPORT_H
