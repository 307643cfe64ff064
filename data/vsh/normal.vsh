; Normal: wrapped ("half") Lambert lighting, which lets the light bend round onto the dark side,
; and texture coordinates 1 from the normal against the light and the up direction, to look up
; the highlight texture when stage 1 uses it.
; c13 light direction, c15 material, c16 light colour, c20 up (model space)
vs.1.1
m4x4 oPos, v0, c0
mov oT0, v7

; unit normal
dp3 r0.w, v3, v3
rsq r0.w, r0.w
mul r0.xyz, v3, r0.w

; wrap = (n.l * 0.5 + 0.5), squared
dp3 r1.x, r0, c13
mad r1.x, r1.x, c12.y, c12.y
mul r1.y, r1.x, r1.x

mul r2, r1.y, c16
mul oD0.xyz, r2, c15
mov oD0.w, c15.w

; (wrapped n.l, n.up * 0.5 + 0.5)
dp3 r3.x, r0, c20
mad r3.y, r3.x, c12.y, c12.y
mov oT1.x, r1.x
mov oT1.y, r3.y
