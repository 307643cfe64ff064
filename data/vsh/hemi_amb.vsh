; Hemisphere with ambient: half-strength hemisphere light as the ambient, plus the directional
; Lambert light at half of 0.8.
; c13 light direction, c15 material, c16 sky colour, c17 0.8, c20 up (model space)
vs.1.1
m4x4 oPos, v0, c0
mov oT0, v7

; unit normal
dp3 r0.w, v3, v3
rsq r0.w, r0.w
mul r0.xyz, v3, r0.w

; hemisphere: ground 0.2 to sky c16 by n.up
dp3 r1.x, r0, c20
mad r1.x, r1.x, c12.y, c12.y
mov r2, c17
mul r2, r2, c12.y
mul r2, r2, c12.y
add r3, -r2, c16
mad r3, r1.x, r3, r2

; directional: max(n.l, 0) * 0.4
dp3 r1.y, r0, c13
max r1.y, r1.y, c12.x
mul r1.y, r1.y, c12.y
mul r4, r1.y, c17

; ambient at half, then the light
mad r5, r3, c12.y, r4
mul oD0.xyz, r5, c15
mov oD0.w, c15.w
