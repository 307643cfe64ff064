; Hemisphere with specular: hemisphere light at 0.8 plus a Blinn highlight (power 32) toward the
; eye, added in the colour and given as oD1.
; c3 clip-space w row (the view axis), c13 light direction, c15 material, c16 sky colour, c17 0.8,
; c18 highlight colour, c20 up (model space)
vs.1.1
m4x4 oPos, v0, c0
mov oT0, v7

; unit normal
dp3 r0.w, v3, v3
rsq r0.w, r0.w
mul r0.xyz, v3, r0.w

; hemisphere: ground 0.2 to sky c16 by n.up, scaled by 0.8
dp3 r1.x, r0, c20
mad r1.x, r1.x, c12.y, c12.y
mov r2, c17
mul r2, r2, c12.y
mul r2, r2, c12.y
add r3, -r2, c16
mad r3, r1.x, r3, r2
mul r3, r3, c17
mul r3, r3, c15

; unit vector toward the eye: against the view axis, the clip-space w row c3
dp3 r4.w, c3, c3
rsq r4.w, r4.w
mul r4.xyz, -c3, r4.w

; half vector
add r5.xyz, r4, c13
dp3 r5.w, r5, r5
rsq r5.w, r5.w
mul r5.xyz, r5, r5.w

; lit with power 32
dp3 r6.x, r0, c13
dp3 r6.y, r0, r5
mul r6.w, c12.w, c12.w
mul r6.w, r6.w, r6.w
mul r6.w, r6.w, c12.w
lit r7, r6

mul r8, r7.z, c18
add oD0.xyz, r3, r8
mov oD0.w, c15.w
mov oD1, r8
