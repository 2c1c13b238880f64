#ifndef VORCELGL_EXPORT_H
#define VORCELGL_EXPORT_H

// Marks the classes and functions that libVorcelGL exports. The library builds with hidden
// visibility, so anything a host calls needs this mark and nothing else leaves the library.
#define VORCELGL_API __attribute__( ( visibility( "default" ) ) )

#endif // VORCELGL_EXPORT_H
