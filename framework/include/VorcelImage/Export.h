#ifndef VORCELIMAGE_EXPORT_H
#define VORCELIMAGE_EXPORT_H

// Marks the classes and functions that libVorcelImage exports. The library builds with hidden
// visibility, so anything its users call needs this mark and nothing else leaves the library.
#define VORCELIMAGE_API __attribute__( ( visibility( "default" ) ) )

#endif // VORCELIMAGE_EXPORT_H
