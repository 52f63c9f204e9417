/* Keltrix: imports incoming documents into a registry database.
   The C interface that a host program includes. */
#ifndef KELTRIX_H
#define KELTRIX_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
